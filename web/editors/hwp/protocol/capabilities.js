// Protocol version 1: what each side announces in the handshake, and the request methods that
// only run when the other side announced the matching capability.

export const PROTOCOL_VERSION = 1;
export const REQUIRED_CAPABILITY = 'transferable-array-buffer';

export const HOST_CAPABILITIES = Object.freeze([
  'transferable-array-buffer',
  'hml-export',
  'renderer-diagnostics-v1',
  'font-decision-trace-v1',
  'notify-saved-v1',
  'document-status-v1',
  'document-state-v1',
  'paragraph-evidence-v1',
  'office-document-tools-v1',
  'selection-context-v1',
  'document-agent-command-v1',
  'target-navigation-v1',
  'document-change-events-v1',
]);

export const STUDIO_CAPABILITIES = Object.freeze([...HOST_CAPABILITIES, 'automation-v1', 'plugin-loader-v1', 'hwpctrl-v1', 'chrome-v1']);

/** Studio methods served only when the host announced the capability. */
export const METHOD_GATES = Object.freeze({
  getDocumentStatus: 'document-status-v1',
  getDocumentState: 'document-state-v1',
  getOfficeStructure: 'office-document-tools-v1',
  getOfficeTable: 'office-document-tools-v1',
  editOfficeDocument: 'office-document-tools-v1',
  getMarkdownPage: 'office-document-tools-v1',
  insertParagraphs: 'paragraph-evidence-v1',
  getParagraphs: 'paragraph-evidence-v1',
  getSelectionContext: 'selection-context-v1',
  applyTextCommand: 'document-agent-command-v1',
  revertTextCommand: 'document-agent-command-v1',
  focusTarget: 'target-navigation-v1',
});

/** Document mutations that the unnegotiated window channel never runs. */
export const MUTATIONS = Object.freeze(['applyTextCommand', 'revertTextCommand', 'insertParagraphs', 'editOfficeDocument']);

/** Methods that may take long (large documents): their own default time-out. */
export const LONG_METHODS = Object.freeze(['loadFile', 'getFontDecisionTrace', 'exportHwp', 'exportHwpVerify', 'exportHwpx', 'exportHml']);
