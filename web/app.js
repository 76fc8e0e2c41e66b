// The page: its inputs to the worker that fits, the worker's answer into
// the page. Nothing leaves the machine: the fit is compiled into the page.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const source = $("worker-source").textContent;
  const worker = new Worker(
    URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  let dropped = null; // the chosen file's bytes, until the text is edited
  let started = 0;

  const show = (id, url) => {
    const link = $(id);
    if (link.href) URL.revokeObjectURL(link.href);
    if (url) link.href = url; else link.removeAttribute("href");
    link.hidden = !url;
  };

  const blobUrl = (text, type) =>
    text ? URL.createObjectURL(new Blob([text], { type })) : null;

  // The warnings as a list, each as the tool says it; textContent, so
  // nothing in them is read as markup.
  const listWarnings = (text) => {
    const list = $("warnings");
    list.replaceChildren();
    for (const line of text.split("\n").filter((l) => l.length > 0)) {
      const item = document.createElement("li");
      item.textContent = line;
      list.append(item);
    }
  };

  worker.onmessage = ({ data }) => {
    $("fit").disabled = false;
    $("error").textContent = data.error;
    $("centre").textContent = data.centre;
    $("report").textContent = data.report;
    listWarnings(data.warnings);
    // The picture is the layer's own SVG, escaped there for XML; it is
    // shown as an image, so no script in it could run.
    $("picture").replaceChildren();
    if (data.svg) {
      const img = document.createElement("img");
      img.alt = "The fit: points, fitted circle and centre";
      img.src = blobUrl(data.svg, "image/svg+xml");
      $("picture").append(img);
    }
    show("download-json", blobUrl(data.json, "application/json"));
    show("download-svg", blobUrl(data.svg, "image/svg+xml"));
    // How long the fit took in the worker, and until the page showed it.
    document.body.dataset.fitSeconds = data.seconds.toFixed(3);
    document.body.dataset.seconds = ((performance.now() - started) / 1000).toFixed(3);
    document.body.dataset.state = data.error ? "failed" : "fitted";
  };

  $("file").addEventListener("change", async () => {
    const file = $("file").files[0];
    dropped = file ? { name: file.name, bytes: await file.arrayBuffer() } : null;
    $("file-name").textContent = file ? `${file.name} (${file.size} bytes)` : "";
  });
  $("points").addEventListener("input", () => { dropped = null; $("file").value = ""; $("file-name").textContent = ""; });

  $("form").addEventListener("submit", (event) => {
    event.preventDefault();
    started = performance.now();
    document.body.dataset.state = "fitting";
    $("fit").disabled = true;
    const bytes = dropped ? dropped.bytes.slice(0)
                          : new TextEncoder().encode($("points").value).buffer;
    const value = (id) => $(id).value.trim();
    worker.postMessage({
      name: dropped ? dropped.name : "<points>",
      bytes,
      radius: value("radius"),
      columns: value("columns"),
      decimal: Number($("decimal").value),
      reject: $("reject").checked,
      circles: value("circles"),
      band: value("band"),
      seed: value("seed"),
      minPoints: value("min-points"),
      roundness: $("roundness").checked,
      minimax: $("minimax").checked,
    }, [bytes]);
  });
})();
