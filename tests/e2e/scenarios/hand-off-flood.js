// A third-party frame submits a form to the top every 100 ms, on two documents in turn.
(async () => {
  if (!document.body) await new Promise((resolve) => addEventListener('DOMContentLoaded', resolve));
  const flood = (round) =>
    new Promise((resolve) => {
      addEventListener('message', (e) => e.data === 'flood-ended' && resolve());
      const frame = document.createElement('iframe');
      frame.src = `https://other.example/flood?round=${round}`;
      document.body.append(frame);
    });
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('second');
    await flood(1);
    location.href = '/second';
    return;
  }
  if (location.pathname !== '/second' || qt.step() !== 'second') return;
  await flood(2);
  await qt.report('flooded');
  await qt.report('done');
})();
