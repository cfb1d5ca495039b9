// The peer of HighlighterBench: colours the same samples with highlight.js 11
// (the browser build the project installs) and prints one line per family,
// "family<TAB>MB/s file by file<TAB>MB/s in one call", MB being 10^6 bytes of
// the sample.
//
// Usage: node bench/highlightjs_peer.js <manifest.tsv>
// where each manifest line is "family<TAB>language<TAB>path"; beside each
// sample "<name>.txt", "<name>.lengths" gives its files' byte lengths, one a
// line, so both sides colour the same pieces.
// KELVO_HIGHLIGHTJS_DIR overrides the folder holding highlight.min.js.
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const assets = process.env.KELVO_HIGHLIGHTJS_DIR
    || path.join(__dirname, '..', 'node_modules', '@highlightjs', 'cdn-assets');

// The browser build declares a global `hljs`; the language files register on it.
vm.runInThisContext(fs.readFileSync(path.join(assets, 'highlight.min.js'), 'utf8'));
const hljs = globalThis.hljs;

function ensureLanguage(name) {
    if (hljs.getLanguage(name))
        return;
    const file = path.join(assets, 'languages', `${name}.min.js`);
    vm.runInThisContext(fs.readFileSync(file, 'utf8'));
    if (!hljs.getLanguage(name))
        throw new Error(`highlight.js has no language ${name}`);
}

function colourAll(pieces, language) {
    let length = 0;
    for (const piece of pieces)
        length += hljs.highlight(piece, { language, ignoreIllegals: true }).value.length;
    if (length === 0)
        throw new Error('no result');
}

function measure(pieces, language, bytes) {
    colourAll(pieces, language); // warm up
    const minimumSeconds = 2;
    let iterations = 0;
    const start = process.hrtime.bigint();
    let seconds = 0;
    do {
        colourAll(pieces, language);
        ++iterations;
        seconds = Number(process.hrtime.bigint() - start) / 1e9;
    } while (seconds < minimumSeconds || iterations < 3);
    return (bytes * iterations) / 1e6 / seconds;
}

const manifest = process.argv[2];
if (!manifest) {
    console.error('usage: node highlightjs_peer.js <manifest.tsv>');
    process.exit(2);
}
for (const line of fs.readFileSync(manifest, 'utf8').split('\n')) {
    if (!line.trim())
        continue;
    const [family, language, file] = line.split('\t');
    ensureLanguage(language);
    const buffer = fs.readFileSync(file);
    const lengths = fs.readFileSync(file.replace(/\.txt$/, '.lengths'), 'utf8')
        .split('\n').filter((line) => line.length > 0).map(Number);
    const pieces = [];
    let offset = 0;
    for (const length of lengths) {
        pieces.push(buffer.subarray(offset, offset + length).toString('utf8'));
        offset += length;
    }
    const byPiece = measure(pieces, language, buffer.length);
    const whole = measure([buffer.toString('utf8')], language, buffer.length);
    console.log(`${family}\t${byPiece.toFixed(3)}\t${whole.toFixed(3)}`);
}
