  // ---------------------------------------------------------------------------
  // Attachments: attach hands a file to the footer's file input, or drops it on the footer.
  // ---------------------------------------------------------------------------

  const ATTACH_INPUT_SELECTOR = 'input[type="file"][accept="*"], input[type="file"]:not([accept])';

  function base64Bytes(data) {
    const binary = atob(data);
    const bytes = new Uint8Array(binary.length);
    for (let at = 0; at < binary.length; at += 1) bytes[at] = binary.charCodeAt(at);
    return bytes;
  }

  function attach(chat) {
    const footer = chat.panel.querySelector('footer');
    if (!footer) return { status: 'no-composer' };
    const { file } = args;
    const transfer = new DataTransfer();
    transfer.items.add(new File([base64Bytes(file.data)], file.name, { type: file.type }));
    const input = footer.querySelector(ATTACH_INPUT_SELECTOR);
    if (input) {
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    } else {
      for (const type of ['dragenter', 'dragover', 'drop']) {
        footer.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
      }
    }
    return { status: 'dispatched' };
  }
