// The worker that fits: the fitting layer compiled to WebAssembly (the
// module above, with its code inside it), called once a request, so that
// a million points do not freeze the page.
"use strict";
const ready = createArcfit();

self.onmessage = async ({ data }) => {
  const M = await ready;
  const text = new Uint8Array(data.bytes);
  const at = M._malloc(Math.max(text.length, 1));
  M.HEAPU8.set(text, at);
  const run = M.cwrap("page_run", "number",
    ["number", "number", "string", "string", "string", "number", "number",
     "string", "string", "string", "string", "number", "number"]);
  const started = performance.now();
  run(at, text.length, data.name, data.radius, data.columns, data.decimal,
      data.reject ? 1 : 0, data.circles, data.band, data.seed, data.minPoints,
      data.roundness ? 1 : 0, data.minimax ? 1 : 0);
  M._free(at);
  const read = (name) => M.UTF8ToString(M["_" + name]());
  self.postMessage({
    report: read("page_report"), json: read("page_json"), svg: read("page_svg"),
    centre: read("page_centre"), warnings: read("page_warnings"),
    error: read("page_error"), seconds: (performance.now() - started) / 1000,
  });
};
