// The page's side of WorkletAudioDevice: an audio context, and what plays the blocks
// the program renders into it: the worklet of audio-worklet.js (beside the page), or
// a ScriptProcessor where the browser has no worklets or the worklet did not load.
mergeInto(LibraryManager.library, {
  $clavisAudio: {},
  $clavisAudio__postset: "clavisAudio.outputs = new Map();",

  clavis_audio_open__deps: ["$clavisAudio"],
  clavis_audio_open: function (device, ahead, scriptFrames, maxFrames) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var context;
    try {
      context = new Context({ latencyHint: "interactive" });
    } catch (e) {
      console.warn("no audio context: " + e);
      return 0;
    }
    var output = { context: context, node: null, kind: "starting", gaps: 0, ahead: ahead };
    clavisAudio.outputs.set(device, output);
    var live = function () { return clavisAudio.outputs.get(device) === output; };
    // Renders `frames` (at most maxFrames) and gives the left and right channels'
    // places in the program's memory (floats).
    var render = function (frames) {
      var left = Module["_clavis_audio_render"](device, frames) >> 2;
      return { left: left, right: left + maxFrames };
    };
    var scriptProcessor = function () {
      if (!live()) return;
      var node = context.createScriptProcessor(scriptFrames, 0, 2);
      node.onaudioprocess = function (event) {
        if (!live()) return;
        var out = event.outputBuffer, frames = out.length;
        for (var done = 0; done < frames; ) {
          var n = Math.min(frames - done, maxFrames), at = render(n);
          out.getChannelData(0).set(HEAPF32.subarray(at.left, at.left + n), done);
          out.getChannelData(1).set(HEAPF32.subarray(at.right, at.right + n), done);
          done += n;
        }
      };
      node.connect(context.destination);
      output.node = node;
      output.kind = "script processor";
    };
    var worklet = function () {
      var node = new AudioWorkletNode(context, "clavis-output", {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { ahead: ahead },
      });
      // Each request names the frames to render, and what the worklet lacked so far.
      node.port.onmessage = function (event) {
        if (!live()) return;
        output.gaps = event.data.gaps;
        output.ahead = event.data.ahead;
        for (var left = event.data.frames; left > 0; ) {
          var n = Math.min(left, maxFrames), at = render(n);
          var block = new Float32Array(2 * n);
          block.set(HEAPF32.subarray(at.left, at.left + n), 0);
          block.set(HEAPF32.subarray(at.right, at.right + n), n);
          node.port.postMessage(block, [block.buffer]);
          left -= n;
        }
      };
      node.connect(context.destination);
      output.node = node;
      output.kind = "worklet";
    };
    if (context.audioWorklet && typeof AudioWorkletNode === "function") {
      context.audioWorklet.addModule("audio-worklet.js").then(function () {
        if (live()) worklet();
      }).catch(function (e) {
        console.warn("the audio worklet did not start (" + e + "): the sound goes through a ScriptProcessor");
        scriptProcessor();
      });
    } else {
      scriptProcessor();
    }
    // For the page and its tests: how the sound is played.
    Module["audioOutput"] = function () {
      return { kind: output.kind, gaps: output.gaps, ahead: output.ahead, rate: context.sampleRate,
               quantum: 128, outputLatency: context.outputLatency || 0, baseLatency: context.baseLatency || 0 };
    };
    return context.sampleRate;
  },

  clavis_audio_close__deps: ["$clavisAudio"],
  clavis_audio_close: function (device) {
    var output = clavisAudio.outputs.get(device);
    if (!output) return;
    clavisAudio.outputs.delete(device);
    if (output.node) output.node.disconnect();
    output.context.close().catch(function () {});
  },
});
