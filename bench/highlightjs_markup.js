// Writes highlight.js's markup under node for every sample of a folder: for
// "<language>.txt" it writes "<language>.html", coloured as that language;
// samples named "auto-….txt" are coloured by highlightAuto. The script is the
// one the build installs (bench/highlightjs_load.js). The engine tests
// compare the application's markup with these files byte for byte.
//
// Usage: node bench/highlightjs_markup.js [samples folder]
// (default: Tests/Editor/Rendering/Fixtures/HighlightSamples)
'use strict';

const fs = require('fs');
const path = require('path');
const { root, hljs, markup } = require('./highlightjs_load');
const folder = process.argv[2] || path.join(root, 'Tests', 'Editor', 'Rendering', 'Fixtures', 'HighlightSamples');

let written = 0;
for (const file of fs.readdirSync(folder).sort()) {
    if (!file.endsWith('.txt'))
        continue;
    const name = file.slice(0, -4);
    const language = name.startsWith('auto-') ? '' : name;
    if (language && !hljs.getLanguage(language)) {
        console.error(`highlight.js has no language ${language}`);
        process.exit(1);
    }
    const code = fs.readFileSync(path.join(folder, file), 'utf8');
    fs.writeFileSync(path.join(folder, `${name}.html`), markup(code, language));
    ++written;
}
console.log(`${written} samples written to ${folder}`);
