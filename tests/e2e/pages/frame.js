parent.postMessage({ frame: window.__kovaHost === undefined ? 'no-interface' : 'has-interface' }, '*');
