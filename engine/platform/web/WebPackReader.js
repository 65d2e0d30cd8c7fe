// The page's side of WebPackReader: fetches a pack's note files and has the browser
// decode them (decodeAudioData reads Ogg Opus and resamples to the rate asked for).
// A few files are decoded at a time, each handed to the program as soon as it is
// decoded, so that the page never holds a whole instrument's floats at once.
mergeInto(LibraryManager.library, {
  $clavisPackReaders: {},
  $clavisPackReaders__postset: "clavisPackReaders.live = new Set();",

  clavis_pack_reader_open__deps: ["$clavisPackReaders"],
  clavis_pack_reader_open: function (reader) { clavisPackReaders.live.add(reader); },

  clavis_pack_reader_close__deps: ["$clavisPackReaders"],
  clavis_pack_reader_close: function (reader) { clavisPackReaders.live.delete(reader); },

  clavis_pack_fetch__deps: ["$clavisPackReaders", "malloc", "free"],
  clavis_pack_fetch: function (reader, request, baseUrl, paths, sampleRate) {
    var base = UTF8ToString(baseUrl);
    var files = UTF8ToString(paths).split("\n").filter(function (p) { return p.length > 0; });
    var live = function () { return clavisPackReaders.live.has(reader); };
    var fail = function (index, problem) {
      if (!live()) return;
      var size = lengthBytesUTF8(problem) + 1;
      var text = _malloc(size);
      stringToUTF8(problem, text, size);
      Module["_clavis_pack_failed"](reader, request, index, text);
      _free(text);
    };
    // The channels one after another into the program's memory, which makes them
    // 16-bit (much faster there than in script).
    var hand = function (index, decoded) {
      if (!live()) return;
      var channels = decoded.numberOfChannels, frames = decoded.length;
      var ptr = _malloc(frames * channels * 4);
      for (var c = 0; c < channels; ++c) HEAPF32.set(decoded.getChannelData(c), (ptr >> 2) + c * frames);
      Module["_clavis_pack_note"](reader, request, index, ptr, frames, channels, decoded.sampleRate);
      _free(ptr);
    };
    // Each lane decodes with a context of its own (the browser decodes a context's
    // files one after another); offline ones need no gesture.
    var next = 0;
    var one = function (context) {
      if (next >= files.length || !live()) return Promise.resolve();
      var index = next++;
      return fetch(base + files[index]).then(function (response) {
        if (!response.ok) throw { problem: response.status === 404 ? "is missing" : "could not be fetched (HTTP " + response.status + ")" };
        return response.arrayBuffer();
      }, function () {
        throw { problem: "could not be fetched (is the page offline?)" };
      }).then(function (body) {
        return context.decodeAudioData(body).catch(function () { throw { problem: "cannot be decoded" }; });
      }).then(function (decoded) {
        hand(index, decoded);
      }, function (error) {
        fail(index, error && error.problem ? error.problem : "could not be read (" + error + ")");
      }).then(function () { return one(context); });
    };
    for (var lane = 0; lane < 4; ++lane) one(new OfflineAudioContext(1, 1, sampleRate));
  },
});
