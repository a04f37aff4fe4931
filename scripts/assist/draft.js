  // ---------------------------------------------------------------------------
  // Draft translation and fill.
  //
  // Not built yet: each answers undefined, which lets the call go on like an
  // unrecognised action (to the snapshot).
  // ---------------------------------------------------------------------------

  function translateDraft() {
    return undefined;
  }
  function fill() {
    return undefined;
  }

