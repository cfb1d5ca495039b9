// renderDiagram(code, theme, variables, background) draws one diagram at the
// top left on the background and resolves to a JSON text, {"svg", "width",
// "height"} in CSS pixels or {"error"}. renderDiagrams(list) draws several,
// each {code, theme, variables, background}, one after another, each on a
// printed sheet of its own (the n-th diagram on the n-th page, at its top
// left), and resolves to a JSON array of those answers.
let drawn = 0;
let configured = null; // the configuration Mermaid was last given, as JSON

// A gantt chart spans the width of the element it is drawn in, which this
// page, shown in no view, does not have (other kinds size themselves): it
// is laid out as wide as a note's column shows a diagram unscaled.
const ganttWidth = 640;

async function renderDiagram(code, theme, variables, background) {
  // The sheets of the last batch would show through a diagram's gaps.
  const sheets = document.getElementById('sheets');
  if (sheets) sheets.innerHTML = '';
  return drawDiagram(code, theme, variables, background);
}

function measurable(side) {
  return typeof side === 'number' && Number.isFinite(side) && side > 0;
}
async function drawDiagram(code, theme, variables, background) {
  const holder = document.getElementById('diagram');
  document.documentElement.style.background = background;
  document.body.style.background = background;
  holder.innerHTML = '';
  const id = 'kelvo-diagram-' + (++drawn);
  try {
    const themeVariables = Object.assign({}, variables || {});
    // The palette sends texts; Mermaid tests darkMode for truth, and the
    // text "false" is true.
    if (themeVariables.darkMode === 'true') themeVariables.darkMode = true;
    if (themeVariables.darkMode === 'false') themeVariables.darkMode = false;
    // Mermaid starts every render from the configuration given here (a
    // diagram's own directives go with it), so the same configuration is
    // given once, not worked out again for each diagram of a batch.
    // A diagram that fails is reported by its message alone, so Mermaid
    // does not draw its own error picture first: that is half the cost of a
    // failing render, met again and again while a diagram is being written.
    const configuration = { startOnLoad: false, securityLevel: 'strict', theme: theme,
                            themeVariables: themeVariables, htmlLabels: true,
                            suppressErrorRendering: true, gantt: { useWidth: ganttWidth } };
    const key = JSON.stringify(configuration);
    if (key !== configured) {
      configured = null; // a configuration that throws is given again next time
      mermaid.initialize(configuration);
      configured = key;
    }
    const result = await mermaid.render(id, code);
    holder.innerHTML = result.svg;
    const svg = holder.querySelector('svg');
    if (!svg)
      return JSON.stringify({ error: 'No diagram was drawn.' });
    const box = svg.viewBox && svg.viewBox.baseVal;
    let width = box && box.width;
    let height = box && box.height;
    if (!measurable(width) || !measurable(height)) {
      // Without a view box it is measured as laid out, which the page
      // otherwise does only when it prints. One sized as a share of its
      // holder (info: 100% wide) has no width here: it is as wide as what
      // it draws reaches, from its own origin.
      holder.style.display = 'block';
      const drawnBox = svg.getBoundingClientRect();
      let contents = null;
      try {
        contents = svg.getBBox();
      } catch (_) {
        // nothing laid out to measure
      }
      holder.style.display = '';
      if (!measurable(width)) width = drawnBox.width;
      if (!measurable(height)) height = drawnBox.height;
      if (!measurable(width) && contents) width = contents.x + contents.width;
      if (!measurable(height) && contents) height = contents.y + contents.height;
    }
    // Nothing to see, or no size to print it at: the engine is never asked
    // to print a sheet of no width.
    if (!measurable(width) || !measurable(height))
      throw new Error('No diagram was drawn.');
    svg.style.maxWidth = 'none';
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    svg.style.display = 'block';
    return JSON.stringify({ svg: result.svg, width: width, height: height });
  } catch (error) {
    holder.innerHTML = '';
    // Whatever a failed render left in the body goes (the sheets hold drawn ones).
    for (const stray of document.querySelectorAll('[id^="dkelvo-diagram-"], [id^="kelvo-diagram-"]'))
      if (!stray.closest('#sheets')) stray.remove();
    return JSON.stringify({ error: String((error && error.message) || error) });
  }
}

async function renderDiagrams(list) {
  const last = document.getElementById('sheets');
  if (last) last.remove();
  // The sheets are put in the page once all are drawn: each diagram is laid
  // out in a page that holds no other.
  const sheets = document.createElement('div');
  sheets.id = 'sheets';
  const answers = [];
  for (const item of list) {
    const answer = JSON.parse(await drawDiagram(item.code, item.theme, item.variables, item.background));
    const sheet = document.createElement('div');
    sheet.className = 'sheet';
    const svg = document.querySelector('#diagram svg');
    if (answer.svg && svg) {
      // Whole pixels, as Kelvo rounds the size it prints the sheets at: a
      // sheet a fraction taller than its page would spill onto a page of
      // its own and shift every later diagram one page on.
      sheet.style.background = item.background;
      sheet.style.width = Math.max(Math.round(answer.width), 1) + 'px';
      sheet.style.height = Math.max(Math.round(answer.height), 1) + 'px';
      sheet.appendChild(svg);
    }
    sheets.appendChild(sheet);
    answers.push(answer);
  }
  document.getElementById('diagram').innerHTML = '';
  document.body.appendChild(sheets);
  return JSON.stringify(answers);
}
