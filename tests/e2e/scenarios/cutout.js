// The page under the child view: one flat colour, and every click reported.
addEventListener('DOMContentLoaded', () => {
  document.body.style.background = 'rgb(255, 0, 0)';
  document.body.style.minHeight = '100vh';
  document.querySelector('header').remove();
});
addEventListener('click', (e) => qt.report('erp-click', { x: e.clientX, y: e.clientY }));
