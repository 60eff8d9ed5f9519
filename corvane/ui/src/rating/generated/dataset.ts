// Placeholder until tools/reference-data has run.
import type { DatasetSummaryRecord } from "../reference";
export const DatasetSummary: DatasetSummaryRecord = { totalReplays: 0, modes: {}, dateRange: { oldest: null, newest: null }, replaysPerMode: {}, topPlayers: [], uniquePlayerCount: 0 };
