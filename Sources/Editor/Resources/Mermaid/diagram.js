// Kelvo draws one diagram at a time: renderDiagram(code, theme, variables,
// background) draws it at the top left on the background and resolves to a
// JSON text, {"svg", "width", "height"} in CSS pixels or {"error"}.
let drawn = 0;

async function renderDiagram(code, theme, variables, background) {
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
    mermaid.initialize({ startOnLoad: false, securityLevel: 'strict', theme: theme,
                         themeVariables: themeVariables, htmlLabels: true });
    const result = await mermaid.render(id, code);
    holder.innerHTML = result.svg;
    const svg = holder.querySelector('svg');
    if (!svg)
      return JSON.stringify({ error: 'No diagram was drawn.' });
    const box = svg.viewBox && svg.viewBox.baseVal;
    let width = box && box.width ? box.width : svg.getBoundingClientRect().width;
    let height = box && box.height ? box.height : svg.getBoundingClientRect().height;
    svg.style.maxWidth = 'none';
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    svg.style.display = 'block';
    return JSON.stringify({ svg: result.svg, width: width, height: height });
  } catch (error) {
    holder.innerHTML = '';
    // Mermaid leaves its error drawing in the body.
    for (const stray of document.querySelectorAll('[id^="dkelvo-diagram-"], [id^="kelvo-diagram-"]'))
      stray.remove();
    return JSON.stringify({ error: String((error && error.message) || error) });
  }
}
