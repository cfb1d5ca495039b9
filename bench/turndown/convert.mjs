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
// scripts/html-round-trip.py.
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
    for (const line of readFileSync(process.argv[3], 'utf8').split('\n')) {
        if (!line)
            continue;
        const [input, output] = line.split('\t');
        writeFileSync(output, service.turndown(readFileSync(input, 'utf8')));
    }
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
