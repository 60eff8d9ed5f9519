// Placeholder until tools/reference-data has run.
import type { ReferenceDistributionsTable } from "../reference";
export const ReferenceDistributions: ReferenceDistributionsTable = {};
