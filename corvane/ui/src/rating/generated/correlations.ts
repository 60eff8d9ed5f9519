// Placeholder until tools/reference-data has run.
import type { CorpusDescription, WinCorrelationsTable } from "../reference";
export const WinCorrelations: WinCorrelationsTable = { meta: { corpus: "", modes: {}, totals: { linesRead: 0 } }, buckets: { all: {} } };
export const CorpusDescriptions: Record<string, CorpusDescription> = {};
