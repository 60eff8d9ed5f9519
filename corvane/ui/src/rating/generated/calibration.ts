// Placeholder until tools/reference-data has run.
import type { RatingCalibrationTable } from "../reference";
export const RatingCalibration: RatingCalibrationTable = { inputs: "", modes: {} };
