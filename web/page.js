// The page around the program: its loading status, the sound's start at the first
// touch (browsers let a page make sound only after a gesture), and the worker that
// keeps the program for offline use.
"use strict";
(function () {
  var status = document.getElementById("status");
  var hint = document.getElementById("hint");
  var canvas = document.getElementById("canvas");

  // Every audio context the program makes is remembered, so that the first gesture
  // can start them.
  var contexts = [];
  var audioStates = [];  // each state the sound went through, for tests
  ["AudioContext", "webkitAudioContext"].forEach(function (name) {
    var Original = window[name];
    if (!Original) return;
    var Wrapped = function (options) {
      var context = new Original(options);
      contexts.push(context);
      audioStates.push(context.state);
      context.addEventListener("statechange", function () { audioStates.push(context.state); showHint(); });
      showHint();
      return context;
    };
    Wrapped.prototype = Original.prototype;
    window[name] = Wrapped;
  });
  // A closed context (the program let go of its output) waits for nothing.
  function suspended() {
    return contexts.some(function (c) { return c.state === "suspended" || c.state === "interrupted"; });
  }
  function showHint() { hint.hidden = !suspended(); }
  function unlock() {
    contexts.forEach(function (c) { if (c.state === "suspended" || c.state === "interrupted") c.resume().then(showHint, showHint); });
    setTimeout(showHint, 100);
  }
  ["pointerdown", "touchstart", "touchend", "mousedown", "keydown"].forEach(function (type) {
    window.addEventListener(type, unlock, { capture: true, passive: true });
  });

  window.Module = {
    canvas: canvas,
    // The sample pack's manifest goes into the program's file system before it starts;
    // the notes are fetched when their instrument is chosen. Without it the program
    // starts all the same and says that it has no instruments.
    preRun: [function () {
      Module.addRunDependency("pack-manifest");
      fetch("packs/manifest.json").then(function (response) {
        return response.ok ? response.text() : null;
      }).catch(function () { return null; }).then(function (text) {
        if (text !== null) {
          FS.mkdirTree("/packs");
          FS.writeFile("/packs/manifest.json", text);
        }
        Module.removeRunDependency("pack-manifest");
      });
    }],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) { if (text) status.textContent = text; },
    onRuntimeInitialized: function () {
      status.hidden = true;
      canvas.focus();
      showHint();
      console.log("clavis: ready");
    },
    onAbort: function (what) { status.hidden = false; status.textContent = "Clavis stopped: " + what; },
    // Tests and the page ask the program for its scene as JSON.
    dump: function () {
      var text = Module._clavis_dump_text(Module.clavisPage);
      var json = UTF8ToString(text);
      Module._free(text);
      return JSON.parse(json);
    },
    audioRunning: function () { return contexts.length > 0 && !suspended(); },
    // The program's way to open a file (its Practice panel's "Open a MIDI file"): the
    // browser's file picker, called while the tap that asked is still being handled.
    chooseFile: function (kinds) {
      var input = document.createElement("input");
      input.type = "file";
      input.accept = kinds;
      input.style.display = "none";
      input.addEventListener("change", function () {
        if (input.files.length) openInProgram(input.files[0]);
        input.remove();
      });
      document.body.appendChild(input);
      input.click();
    },
    audioStates: audioStates,
  };

  // A file picked or dropped on the page goes into the program's file system and is
  // opened there as one named on the command line would be (it says what is wrong
  // with one it cannot open).
  function openInProgram(file) {
    file.arrayBuffer().then(function (buffer) {
      var folder = "/opened";
      FS.mkdirTree(folder);
      var path = folder + "/" + file.name.replace(/[\/\0]/g, "_");
      FS.writeFile(path, new Uint8Array(buffer));
      var size = lengthBytesUTF8(path) + 1;
      var text = Module._malloc(size);
      stringToUTF8(path, text, size);
      Module._clavis_page_open(Module.clavisPage, text);
      Module._free(text);
    }, function (error) { console.warn("cannot read " + file.name + ": " + error); });
  }
  canvas.addEventListener("dragover", function (event) { event.preventDefault(); });
  canvas.addEventListener("drop", function (event) {
    event.preventDefault();
    var files = event.dataTransfer ? event.dataTransfer.files : [];
    for (var i = 0; i < files.length; ++i) openInProgram(files[i]);
  });

  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(function () {});
  }
})();
