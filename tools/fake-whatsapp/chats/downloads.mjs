// A chat that saves two files as WhatsApp Web does as soon as it loads: an attachment response in
// a frame ("photo.jpg") and an <a download> of a blob ("quote.pdf"), each with new content.
export function page() {
  return `<!doctype html><html><head><meta charset="utf-8"><title>downloads</title></head><body>
<p>downloads</p>
<script>
  const frame = document.createElement('iframe');
  frame.src = '/__download?name=photo.jpg&type=image%2Fjpeg&body=new%20photo';
  document.body.append(frame);
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(['new quote'], { type: 'application/pdf' }));
  a.download = 'quote.pdf';
  document.body.append(a);
  a.click();
</script></body></html>`;
}
