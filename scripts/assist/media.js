  // ---------------------------------------------------------------------------
  // Media: blob URLs and the playback watch.
  // ---------------------------------------------------------------------------

  const PLAY_CONTROL_SELECTOR = `${voicePlaySelector},${videoPlaySelector}`;
  const PAUSE_LABEL = /^(?:暂停|pause)/i;
  const CAPTURED_LIMIT = 12;
  const CAPTURE_MS = 6000;
  const MEDIA_LIMIT = 512 * 1024 * 1024;
  const WHOLE_LIMIT = 8 * 1024 * 1024;
  const SLICE_BYTES = 6 * 1024 * 1024;
  const OFFSET_TEXT = /^[0-9]{1,10}$/;
  const UNAVAILABLE = { status: 'unavailable' };
  const LOADING = { status: 'loading' };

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
    if (watch.listener) return;
    watch.listener = (event) => playClicked(watch, event);
    document.addEventListener('click', watch.listener, true);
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

  function remember(map, id, url) {
    map.delete(id);
    map.set(id, url);
    while (map.size > CAPTURED_LIMIT) map.delete(map.keys().next().value);
  }

  function pausePress(control) {
    return PAUSE_LABEL.test(control.getAttribute('aria-label') || '') ||
      (control.getAttribute('data-icon') || '').includes('pause');
  }

  function playClicked(watch, event) {
    if (!event.isTrusted || !(event.target instanceof Element)) return;
    const control = event.target.closest(PLAY_CONTROL_SELECTOR);
    if (!control || pausePress(control)) return;
    const row = watch.rows.find((candidate) =>
      candidate.node.contains(control) && !(candidate.quote && candidate.quote.contains(control)));
    if (!row || ownElement(row, viewOnceSelector)) return;
    if (typeof watch.stop === 'function') watch.stop();
    armCapture(watch, row.id, watch.key);
  }

  // WhatsApp often plays a voice message through an element it never adds to the document, so
  // besides the document's "play" events the page's play() is wrapped for the capture's length.
  function armCapture(watch, id, armedKey) {
    const kept = HTMLMediaElement.prototype.play;
    let timer = 0;
    // A wrapper that the page has wrapped in turn stays in its chain after the stop: from then on
    // it only passes calls through.
    let stopped = false;
    const record = (element) => {
      if (stopped || watch.key !== armedKey || !(element instanceof HTMLMediaElement)) return;
      if (element.localName !== 'audio' && element.localName !== 'video') return;
      const url = safeBlob(element.currentSrc) || safeBlob(element.src);
      if (!url) return;
      remember(element.localName === 'video' ? watch.videos : watch.sources, id, url);
      stop();
    };
    const onPlay = (event) => record(event.target);
    const wrapper = function play(...rest) {
      const result = kept.apply(this, rest);
      record(this);
      return result;
    };
    function stop() {
      stopped = true;
      if (HTMLMediaElement.prototype.play === wrapper) HTMLMediaElement.prototype.play = kept;
      document.removeEventListener('play', onPlay, true);
      clearTimeout(timer);
      if (watch.stop === stop) watch.stop = null;
    }
    document.addEventListener('play', onPlay, true);
    HTMLMediaElement.prototype.play = wrapper;
    watch.stop = stop;
    timer = setTimeout(stop, CAPTURE_MS);
  }

  // ---------------------------------------------------------------------------
  // Media reads.
  //
  // window.__velmarVoiceRead: { key, id, url, result, blob (a large video only),
  //   chunk: { offset, result } }, the job of the latest `audio` call (video-chunk slices its
  //   blob). window.__velmarVoiceReads: the jobs of the open chat by message id, so that polls
  //   for several messages in turn each find their own read going on. Reads finish between
  //   evaluations and write into the job they started with; a job replaced meanwhile is simply
  //   never returned.
  // ---------------------------------------------------------------------------

  const READS_KEPT = 4;

  function readDataUrl(blob) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => {
        const text = String(reader.result);
        resolve(text.slice(text.indexOf(',') + 1));
      };
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  }

  async function readMedia(job, voice) {
    const response = await fetch(job.url);
    // Blob URLs state their size up front: an oversize medium is refused before it is read.
    const declared = Number(response.headers.get('content-length'));
    if (!response.ok || declared > MEDIA_LIMIT) {
      if (response.body) response.body.cancel().catch(() => {});
      throw new Error('media unavailable');
    }
    const blob = await response.blob();
    if (blob.size === 0 || blob.size > MEDIA_LIMIT) throw new Error('media unavailable');
    if (blob.size > WHOLE_LIMIT) {
      if (voice) throw new Error('voice medium too large');
      job.blob = blob;
      return { status: 'large-video', size: blob.size };
    }
    return { status: 'ready', audio: await readDataUrl(blob) };
  }

  // The open chat's read jobs by message id, oldest first; another chat's are dropped.
  function readJobs(chatKey) {
    let reads = window.__velmarVoiceReads;
    if (!reads || reads.key !== chatKey) {
      reads = { key: chatKey, jobs: new Map() };
      window.__velmarVoiceReads = reads;
    }
    return reads.jobs;
  }

  // One large video's blob is held at a time: the latest one to arrive.
  function keepOneLargeVideo(reads, kept) {
    for (const [id, job] of reads) {
      if (job !== kept && job.blob) reads.delete(id);
    }
    if (window.__velmarVoiceRead && window.__velmarVoiceRead !== kept && window.__velmarVoiceRead.blob) {
      delete window.__velmarVoiceRead;
    }
  }

  function audio(chat) {
    const row = chat.rows.find(
      (candidate) => candidate.id === args.id && (ownElement(candidate, voiceSelector) || ownElement(candidate, videoSelector)),
    );
    if (!row) return UNAVAILABLE;
    const voice = Boolean(ownElement(row, voiceSelector));
    const url = voice ? safeAudio(row) : safeVideo(row);
    if (!url) return UNAVAILABLE;

    const reads = readJobs(chat.chatKey);
    const current = reads.get(row.id);
    if (current && current.url === url) {
      window.__velmarVoiceRead = current;
      const { result } = current;
      // A final result is delivered once.
      if (result.status !== 'loading' && result.status !== 'large-video') {
        reads.delete(row.id);
        delete window.__velmarVoiceRead;
      }
      return result;
    }
    const job = { key: chat.chatKey, id: row.id, url, result: LOADING, blob: null, chunk: null };
    reads.delete(row.id);
    reads.set(row.id, job);
    while (reads.size > READS_KEPT) reads.delete(reads.keys().next().value);
    window.__velmarVoiceRead = job;
    readMedia(job, voice).then(
      (result) => {
        job.result = result;
        if (job.blob) keepOneLargeVideo(reads, job);
      },
      () => (job.result = UNAVAILABLE),
    );
    return LOADING;
  }

  function videoChunk(chat) {
    const text = typeof args.text === 'string' ? args.text : '';
    const offset = OFFSET_TEXT.test(text) ? Number(text) : -1;
    const job = window.__velmarVoiceRead;
    if (!job || !job.blob || job.key !== chat.chatKey || job.id !== args.id) return UNAVAILABLE;
    if (offset < 0 || offset >= job.blob.size) return UNAVAILABLE;
    if (job.chunk && job.chunk.offset === offset) return job.chunk.result;

    const chunk = { offset, result: LOADING };
    job.chunk = chunk;
    const slice = job.blob.slice(offset, offset + SLICE_BYTES);
    readDataUrl(slice).then(
      (data) => (chunk.result = { status: 'ready', audio: data, size: slice.size }),
      () => (chunk.result = UNAVAILABLE),
    );
    return LOADING;
  }
