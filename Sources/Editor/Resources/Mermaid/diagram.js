// renderDiagram(code, theme, variables, background) draws one diagram and
// resolves to a JSON text, {"svg", "width", "height"} in CSS pixels or
// {"error"}. renderDiagrams(list) draws several, each {code, theme,
// variables, background}, one after another, and resolves to a JSON array
// of those answers. takePictures(sizes) then resolves to a JSON array of the
// pictures of the last render's diagrams, in order: the top-left rectangle
// of each of the size given in CSS pixels ([width, height]), on its
// background at two pixels per CSS pixel, as PNG in base64 ("" for an empty
// size or a diagram that failed).
let drawn = 0;
// The last render's diagrams, each its SVG as a document of its own and its
// background (null: failed). Nothing stays in the page between renders, so
// each diagram is laid out in a page that holds no other.
let pictures = [];

async function renderDiagram(code, theme, variables, background) {
  const one = await drawDiagram(code, theme, variables, background);
  pictures = [one.picture];
  return JSON.stringify(one.answer);
}

async function renderDiagrams(list) {
  pictures = [];
  const answers = [];
  for (const item of list) {
    const one = await drawDiagram(item.code, item.theme, item.variables, item.background);
    pictures.push(one.picture);
    answers.push(one.answer);
  }
  return JSON.stringify(answers);
}

async function drawDiagram(code, theme, variables, background) {
  const holder = document.getElementById('diagram');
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
      return failed('No diagram was drawn.');
    const box = svg.viewBox && svg.viewBox.baseVal;
    const width = box && box.width ? box.width : svg.getBoundingClientRect().width;
    const height = box && box.height ? box.height : svg.getBoundingClientRect().height;
    // The picture's document: the diagram at two pixels per CSS pixel, its
    // drawing scaled through the view box.
    const copy = svg.cloneNode(true);
    if (!(box && box.width && box.height))
      copy.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    copy.setAttribute('width', String(width * 2));
    copy.setAttribute('height', String(height * 2));
    copy.style.maxWidth = 'none';
    const image = new XMLSerializer().serializeToString(copy);
    holder.innerHTML = '';
    return { answer: { svg: result.svg, width: width, height: height },
             picture: { image: image, background: background } };
  } catch (error) {
    return failed(String((error && error.message) || error));
  }
}

function failed(message) {
  document.getElementById('diagram').innerHTML = '';
  // Mermaid leaves its error drawing in the body.
  for (const stray of document.querySelectorAll('[id^="dkelvo-diagram-"], [id^="kelvo-diagram-"]'))
    stray.remove();
  return { answer: { error: message }, picture: null };
}

async function takePictures(sizes) {
  const answers = [];
  for (let index = 0; index < sizes.length; ++index) {
    const [width, height] = sizes[index];
    const picture = pictures[index];
    answers.push(picture && width > 0 && height > 0 ? await pictureOf(picture, width, height) : '');
  }
  return JSON.stringify(answers);
}

async function pictureOf(picture, width, height) {
  const image = new Image();
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(picture.image);
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = width * 2;
  canvas.height = height * 2;
  const context = canvas.getContext('2d');
  context.fillStyle = 'transparent';
  context.fillStyle = picture.background;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(image, 0, 0);
  // Encoded at once: an asynchronous blob waits for the page to be idle.
  const url = canvas.toDataURL('image/png');
  return url.slice(url.indexOf(',') + 1);
}
