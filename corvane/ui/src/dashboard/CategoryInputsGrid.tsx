import type { MetricsPayload } from "../lib/types";
import type { Mode } from "../lib/format";
import type { RatingInput } from "../rating/engine";

// The widgets of one rating category's inputs. (Being built.)
export function CategoryInputsGrid(props: { inputs: readonly RatingInput[]; metrics: MetricsPayload; mode: Mode }) {
  void props;
  return null;
}
