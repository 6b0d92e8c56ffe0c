// kit/legacy-client.js: KovaLegacyClient, the owner of one legacy-converter worker.
import { KovaLegacyClient } from './legacy/client.js';

if (typeof window.KovaLegacyClient !== 'function') window.KovaLegacyClient = KovaLegacyClient;
