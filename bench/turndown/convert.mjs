// The peer of HTMLToMarkdownBench: converts the same HTML page to Markdown
// with turndown under node (its node build parses the HTML text with its own
// DOM, @mixmark-io/domino) and prints one line,
// "<mean ms per conversion><TAB><conversions><TAB><Markdown length>".
//
// Usage: node bench/turndown/convert.mjs <page.html> [minimum seconds]
// One conversion warms up; then the page is converted at least three times
// and for at least the given seconds (2 by default).
//
// node bench/turndown/convert.mjs --pages <list> converts each page of the
// list (lines "<page.html><TAB><output.md>") once instead, for
// scripts/html-round-trip.py, and prints the milliseconds the conversions
// took (reading and writing files left out; a first pass over the list warms
// the JIT and is not counted).
import { readFileSync, writeFileSync } from 'node:fs';
import TurndownService from 'turndown';

const page = process.argv[2];
if (!page) {
    console.error('usage: node convert.mjs <page.html> [minimum seconds] | --pages <list>');
    process.exit(2);
}

// Options close to the dialect our converter writes.
const service = new TurndownService({
    headingStyle: 'atx',
    hr: '---',
    bulletListMarker: '-',
    codeBlockStyle: 'fenced',
    emDelimiter: '*',
    strongDelimiter: '**',
});

if (page === '--pages') {
    const pages = readFileSync(process.argv[3], 'utf8').split('\n').filter(line => line)
        .map(line => line.split('\t')).map(([input, output]) => [readFileSync(input, 'utf8'), output]);
    for (const [html] of pages)
        service.turndown(html);
    let spent = 0n;
    for (const [html, output] of pages) {
        const start = process.hrtime.bigint();
        const markdown = service.turndown(html);
        spent += process.hrtime.bigint() - start;
        writeFileSync(output, markdown);
    }
    console.log((Number(spent) / 1e6).toFixed(3));
    process.exit(0);
}

const minimumSeconds = Number(process.argv[3] ?? 2);
const html = readFileSync(page, 'utf8');
let length = service.turndown(html).length; // warm up
if (length === 0) {
    console.error('turndown gave nothing');
    process.exit(1);
}
let conversions = 0;
const start = process.hrtime.bigint();
let seconds = 0;
do {
    length = service.turndown(html).length;
    ++conversions;
    seconds = Number(process.hrtime.bigint() - start) / 1e9;
} while (seconds < minimumSeconds || conversions < 3);
console.log(`${(seconds * 1000 / conversions).toFixed(3)}\t${conversions}\t${length}`);
