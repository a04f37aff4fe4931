// /__download on both test hosts: a file to save, as the query describes it.
//   name          the suggested file name (sent as filename*=UTF-8''…, so any text works)
//   disposition   the Content-Disposition type (default "attachment")
//   type          the Content-Type (default text/plain)
//   body          the content (default "downloaded NAME\n")
//   fail          "1": the connection breaks after a first part of the body
export function handleDownload(req, res, url) {
  const q = url.searchParams;
  const name = q.get('name') || 'download.txt';
  const body = Buffer.from(q.get('body') ?? `downloaded ${name}\n`);
  const headers = {
    'Content-Type': q.get('type') || 'text/plain',
    'Content-Disposition': `${q.get('disposition') || 'attachment'}; filename*=UTF-8''${encodeURIComponent(name)}`,
    'Cache-Control': 'no-store',
  };
  if (q.get('fail') === '1') {
    res.writeHead(200, { ...headers, 'Content-Length': String(body.length + 100000) });
    res.write(body, () => setTimeout(() => res.socket?.destroy(), 200));
    return;
  }
  res.writeHead(200, { ...headers, 'Content-Length': String(body.length) });
  res.end(body);
}
