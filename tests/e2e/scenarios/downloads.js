// Downloads in the main view (names with folders, "Attachment" in capitals, a very long name, a
// broken transfer, one the policy refuses) and in the WhatsApp view, then what the desktop was
// asked for them: notifications, and what their buttons opened.
(async () => {
  const frame = (src) => {
    const f = document.createElement('iframe');
    f.src = src;
    document.body.append(f);
  };
  const download = (query) => '/__download?' + new URLSearchParams(query);
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('whatsapp');
    if (!document.body) await new Promise((resolve) => addEventListener('DOMContentLoaded', resolve));
    // Refused first, so that a notification for it would come before the others end.
    frame('https://other.example/download/refused.csv');
    await qt.sleep(0);
    frame(download({ name: 'dir/sub/nested.txt' }));
    frame(download({ name: 'upper.txt', disposition: 'Attachment' }));
    frame(download({ name: '报'.repeat(82) + '.pdf' }));
    frame(download({ name: 'broken.bin', fail: '1' }));
    // Once all five have ended, on to the WhatsApp view.
    const desktop = async () => (await fetch('/__desktop')).json();
    for (const until = Date.now() + 30000; Date.now() < until && (await desktop()).notifications.length < 4; ) await qt.sleep(200);
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'whatsapp') return;
  const opened = await qt.openChat('downloads');
  // Six notifications; the test presses a button of each of the five that have them.
  const ended = (d) => d.notifications.length >= 6 && d.fileManager.length >= 5;
  let desktop = { notifications: [], fileManager: [], handoffs: [] };
  for (const until = Date.now() + 30000; Date.now() < until && !ended(desktop); await qt.sleep(200)) {
    desktop = await (await fetch('/__desktop')).json();
  }
  await qt.report('downloads', { opened, ...desktop });
  await qt.report('done');
})();
