import { ChevronRightIcon } from "lucide-react";
import { Fragment } from "react";

export interface Crumb {
  label: string;
  onClick?: () => void;
}

// The trail: every crumb but the last is a button; the last is plain text.
export function Breadcrumbs({ crumbs }: { crumbs: readonly Crumb[] }) {
  return (
    <nav aria-label="Breadcrumb" className="flex min-w-0 items-center gap-1.5 text-sm">
      {crumbs.map((crumb, index) => {
        const last = index === crumbs.length - 1;
        return (
          <Fragment key={index}>
            {index > 0 ? <ChevronRightIcon className="size-3.5 shrink-0 text-muted-foreground" /> : null}
            {last ? (
              <span className="max-w-[20rem] truncate font-medium">{crumb.label}</span>
            ) : (
              <button type="button" className="cursor-pointer text-muted-foreground hover:text-foreground" onClick={crumb.onClick}>
                {crumb.label}
              </button>
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}
