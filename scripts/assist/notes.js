  // ---------------------------------------------------------------------------
  // Translation notes.
  //
  // Not built yet: each answers undefined, which lets the call go on like an
  // unrecognised action (to the snapshot).
  // ---------------------------------------------------------------------------

  function annotate() {
    return undefined;
  }

