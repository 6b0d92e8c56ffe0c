// Suite shell entry. For now it only shows that the module ran under the page policy.
const root = document.getElementById('app');
root.textContent = 'KOVA Suite 준비됨';
document.documentElement.dataset.kovaApp = 'ready';
