// The node peer of HighlightJSEngineBench: µs per highlight.js call on each
// sample, after warming up, with the same joined script and the same call the
// application makes. Prints "name<TAB>µs per call" per sample.
//
// Usage: node bench/highlightjs_timing.js <language> <file> [<language> <file>…]
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = path.join(__dirname, '..');
const assets = process.env.KELVO_HIGHLIGHTJS_DIR
    || path.join(root, 'node_modules', '@highlightjs', 'cdn-assets');
let script = fs.readFileSync(path.join(assets, 'highlight.min.js'), 'utf8');
for (const name of fs.readFileSync(path.join(root, 'cmake', 'highlightjs-languages.txt'), 'utf8').split('\n')) {
    if (/^[a-z0-9-]+$/.test(name))
        script += '\n' + fs.readFileSync(path.join(assets, 'languages', `${name}.min.js`), 'utf8');
}
vm.runInThisContext(script);
const hljs = globalThis.hljs;

function markup(code, language) {
    try {
        if (language && hljs.getLanguage(language))
            return hljs.highlight(code, { language, ignoreIllegals: true }).value;
        return hljs.highlightAuto(code).value;
    } catch (error) {
        return '';
    }
}

const args = process.argv.slice(2);
for (let index = 0; index + 1 < args.length; index += 2) {
    const language = args[index];
    const file = args[index + 1];
    const code = fs.readFileSync(file, 'utf8');
    for (let warm = 0; warm < 20; ++warm)
        markup(code, language);
    let calls = 0;
    const start = process.hrtime.bigint();
    let seconds = 0;
    do {
        if (markup(code, language).length === 0)
            throw new Error('no markup');
        ++calls;
        seconds = Number(process.hrtime.bigint() - start) / 1e9;
    } while (seconds < 1.5 || calls < 5);
    console.log(`${path.basename(file)}\t${(seconds * 1e6 / calls).toFixed(2)}`);
}
