// The page's side of WebPackReader: fetches a pack's note files and has the browser
// decode them (decodeAudioData reads Ogg Opus and resamples to the rate asked for).
// A few files are decoded at a time, each handed to the program as soon as it is
// decoded, so that the page never holds a whole instrument's floats at once. Asked
// for heads, it first decodes each file's first Ogg pages alone, for all the files,
// and then the whole files, from the bytes it fetched once.
mergeInto(LibraryManager.library, {
  $clavisPackReaders: {},
  $clavisPackReaders__postset: "clavisPackReaders.live = new Set();",

  clavis_pack_reader_open__deps: ["$clavisPackReaders"],
  clavis_pack_reader_open: function (reader) { clavisPackReaders.live.add(reader); },

  clavis_pack_reader_close__deps: ["$clavisPackReaders"],
  clavis_pack_reader_close: function (reader) { clavisPackReaders.live.delete(reader); },

  clavis_pack_fetch__deps: ["$clavisPackReaders", "malloc", "free"],
  clavis_pack_fetch: function (reader, request, baseUrl, paths, sampleRate, headSeconds) {
    var base = UTF8ToString(baseUrl);
    var files = UTF8ToString(paths).split("\n").filter(function (p) { return p.length > 0; });
    var live = function () { return clavisPackReaders.live.has(reader); };
    var fail = function (index, problem, head) {
      if (!live()) return;
      var size = lengthBytesUTF8(problem) + 1;
      var text = _malloc(size);
      stringToUTF8(problem, text, size);
      Module["_clavis_pack_failed"](reader, request, index, text, head ? 1 : 0);
      _free(text);
    };
    // The channels one after another into the program's memory, which makes them
    // 16-bit (much faster there than in script). `headFrames` > 0: a head.
    var hand = function (index, decoded, headFrames) {
      if (!live()) return;
      var channels = decoded.numberOfChannels, frames = decoded.length;
      var ptr = _malloc(frames * channels * 4);
      for (var c = 0; c < channels; ++c) HEAPF32.set(decoded.getChannelData(c), (ptr >> 2) + c * frames);
      Module["_clavis_pack_note"](reader, request, index, ptr, frames, channels, decoded.sampleRate, headFrames);
      _free(ptr);
    };
    // The bytes of an Ogg stream up to the end of the first page whose granule
    // position (Opus counts at 48 kHz) reaches `samples`: a stream of its own.
    var oggStart = function (bytes, samples) {
      var u = new Uint8Array(bytes), p = 0;
      while (p + 27 <= u.length) {
        if (u[p] !== 0x4f || u[p + 1] !== 0x67 || u[p + 2] !== 0x67 || u[p + 3] !== 0x53) return u.length;
        var granule = u[p + 6] + u[p + 7] * 256 + u[p + 8] * 65536 + u[p + 9] * 16777216 + (u[p + 10] + u[p + 11] * 256) * 4294967296;
        var segments = u[p + 26], size = 27 + segments;
        for (var i = 0; i < segments; ++i) size += u[p + 27 + i];
        p += size;
        if (u[p - size + 13] < 0x80 && granule >= samples) return Math.min(p, u.length);  // (a granule of -1: no sample ends on it)
      }
      return u.length;
    };
    var fetched = [];  // each file's bytes, or why it could not be had
    var get = function (index) {
      return fetch(base + files[index]).then(function (response) {
        if (!response.ok) throw { problem: response.status === 404 ? "is missing" : "could not be fetched (HTTP " + response.status + ")" };
        return response.arrayBuffer();
      }, function () {
        throw { problem: "could not be fetched (is the page offline?)" };
      }).then(function (body) { fetched[index] = body; }, function (error) { fetched[index] = error; });
    };
    var problemOf = function (error) { return error && error.problem ? error.problem : "could not be read (" + error + ")"; };
    // The last 50 ms a head decodes may differ from the whole file's (the decoder's
    // and resampler's look-ahead): what the voice takes as the whole note's is before.
    var margin = Math.ceil(0.05 * sampleRate);
    var head = function (context, index) {
      var body = fetched[index];
      if (!(body instanceof ArrayBuffer)) return Promise.resolve(fail(index, problemOf(body), true));
      var end = oggStart(body, Math.ceil(headSeconds * 48000) + 312);
      return context.decodeAudioData(body.slice(0, end)).then(function (decoded) {
        if (decoded.length <= margin) throw { problem: "starts with too little sound" };
        hand(index, decoded, end >= body.byteLength ? decoded.length : decoded.length - margin);
      }).catch(function (error) { fail(index, error && error.problem ? error.problem : "cannot be decoded", true); });
    };
    var whole = function (context, index) {
      var body = fetched[index];
      fetched[index] = null;
      if (!(body instanceof ArrayBuffer)) return Promise.resolve(fail(index, problemOf(body), false));
      return context.decodeAudioData(body).then(function (decoded) { hand(index, decoded, 0); },
                                                function () { fail(index, "cannot be decoded", false); });
    };
    // Each lane decodes with a context of its own (the browser decodes a context's
    // files one after another); offline ones need no gesture.
    var lanes = [];
    for (var lane = 0; lane < 4; ++lane) lanes.push(new OfflineAudioContext(1, 1, sampleRate));
    var pass = function (step) {
      var next = 0;
      return Promise.all(lanes.map(function (context) {
        var one = function () {
          if (next >= files.length || !live()) return Promise.resolve();
          var index = next++;
          return step(context, index).then(one);
        };
        return one();
      }));
    };
    var arrived = files.map(function (_, index) { return get(index); });
    if (headSeconds > 0) {
      // Heads as each file comes in, then the whole files.
      pass(function (context, index) { return arrived[index].then(function () { return head(context, index); }); })
        .then(function () { return pass(whole); });
    } else {
      pass(function (context, index) { return arrived[index].then(function () { return whole(context, index); }); });
    }
  },
});
