  // ---------------------------------------------------------------------------
  // Attachments and voice notes.
  //
  // Not built yet: each answers undefined, which lets the call go on like an
  // unrecognised action (to the snapshot).
  // ---------------------------------------------------------------------------

  function attach() {
    return undefined;
  }
  function prepareVoiceNote() {
    return undefined;
  }

