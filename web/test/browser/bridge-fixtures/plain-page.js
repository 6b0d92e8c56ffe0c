// A page without tabs: records what its own open input receives.
window.__fed = [];
document.getElementById('file-input').addEventListener('change', async (e) => {
  for (const f of e.target.files) window.__fed.push({ name: f.name, text: await f.text() });
});
