// Guessing a fence's language tries only highlight.js's common languages
// (the browser build's own, registered before this); a fence labelled with
// any language still colours with it. Each grammar guessing tries is compiled
// and kept, and the catalog's further languages rarely win a guess but
// would about double that memory and time.
hljs.configure({ languages: hljs.listLanguages() });
