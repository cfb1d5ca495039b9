// The node peer of HighlightJSEngineBench: µs per highlight.js call on each
// sample, after warming up, with the same joined script and the same call the
// application makes. Prints "name<TAB>µs per call" per sample.
//
// Usage: node bench/highlightjs_timing.js <language> <file> [<language> <file>…]
'use strict';

const fs = require('fs');
const path = require('path');
const { markup } = require('./highlightjs_load');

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
