// KovaPaperSizes: the shared paper-size table, shipped beside the format adapters.
import { PAPER_SIZES, paperDimensions } from './paper.js';

export const KovaPaperSizes = Object.freeze({ sizes: PAPER_SIZES, paperDimensions });

globalThis.KovaPaperSizes = KovaPaperSizes;
