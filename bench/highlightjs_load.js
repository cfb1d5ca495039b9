// Loads highlight.js as the build installs it (the browser build, then
// cmake/highlightjs-guessing.js, then the languages listed in
// cmake/highlightjs-languages.txt, joined in that order)
// and makes the same call the application's engine makes. Shared by the
// markup writer and the timing peer so both run exactly one script.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const root = path.join(__dirname, '..');
const assets = process.env.KELVO_HIGHLIGHTJS_DIR
    || path.join(root, 'node_modules', '@highlightjs', 'cdn-assets');
let script = fs.readFileSync(path.join(assets, 'highlight.min.js'), 'utf8');
script += '\n' + fs.readFileSync(path.join(root, 'cmake', 'highlightjs-guessing.js'), 'utf8');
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

module.exports = { root, hljs, markup };
