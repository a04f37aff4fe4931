  // ---------------------------------------------------------------------------
  // Media: blob URLs and the playback watch.
  // ---------------------------------------------------------------------------

  function safeBlob(url) {
    return typeof url === 'string' && url.startsWith(`blob:${location.origin}/`) ? url : '';
  }

  function playbackWatch() {
    let watch = window.__velmarVoicePlayback;
    if (!watch) {
      watch = { key: '', rows: [], sources: new Map(), videos: new Map(), stop: null, listener: null };
      window.__velmarVoicePlayback = watch;
    }
    if (!watch.videos) watch.videos = new Map();
    return watch;
  }

  function resetPlaybackForChat(chatKey) {
    const watch = playbackWatch();
    if (watch.key === chatKey) return;
    if (typeof watch.stop === 'function') watch.stop();
    watch.key = chatKey;
    watch.rows = [];
    watch.sources = new Map();
    watch.videos = new Map();
  }

  function mediaUrl(row, selector, captured) {
    if (ownElement(row, viewOnceSelector)) return '';
    const media = ownElement(row, selector);
    const url = media ? safeBlob(media.currentSrc) || safeBlob(media.src) : '';
    if (url) return url;
    const watch = window.__velmarVoicePlayback;
    return safeBlob(watch && watch[captured] ? watch[captured].get(row.id) : '');
  }

  function safeAudio(row) {
    return mediaUrl(row, 'audio', 'sources');
  }

  function safeVideo(row) {
    return mediaUrl(row, 'video', 'videos');
  }

  function watchPlayback(rows) {
    const watch = playbackWatch();
    watch.rows = rows;
    installPlaybackListener(watch);
  }

  function stopWatching() {
    const watch = playbackWatch();
    if (typeof watch.stop === 'function') watch.stop();
    if (watch.listener) document.removeEventListener('click', watch.listener, true);
    watch.listener = null;
    watch.rows = [];
    watch.sources = new Map();
    watch.videos = new Map();
  }

  // Not built yet: the click capture that records played blob URLs.
  function installPlaybackListener() {}

  // Not built yet: the media reads. Each answers undefined, which lets the call go on
  // like an unrecognised action (to the snapshot).
  function videoChunk() {
    return undefined;
  }
  function audio() {
    return undefined;
  }

