window.__kovaHost.invoke('echo_json', { value: 1 }).then(
  (r) => window.__kovaHost.invoke('report', { name: 'second-label', ok: r.label === 'doc-1', detail: r.label }),
  (e) => window.__kovaHost.invoke('report', { name: 'second-label', ok: false, detail: String(e) }));
