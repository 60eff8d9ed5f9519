import { Component, lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";
import { TriangleAlertIcon } from "lucide-react";
import { LoadingIndicator } from "../components/display";
import { Button } from "../components/ui/button";

// A page whose code is a script chunk of its own (the pages that rate
// matches or draw reference bands carry the rating engine and its tables),
// fetched the first time the page is shown. While it comes, the page area
// says so under the layout; when it can't be fetched, the page area says
// that, with a way to try again, instead of staying blank.

// The failure to fetch a page's chunk, told apart from an error of the page
// itself, which goes on to the router's and the application's error screens.
export class PageChunkError extends Error {
  constructor(readonly page: string, cause: unknown) {
    super(`The ${page} couldn't be loaded: ${cause instanceof Error ? cause.message : String(cause)}`, { cause });
    this.name = "PageChunkError";
  }
}

interface BoundaryProps {
  onRetry: () => void;
  children: ReactNode;
}

class PageChunkBoundary extends Component<BoundaryProps, { error: unknown }> {
  state: { error: unknown } = { error: null };

  static getDerivedStateFromError(error: unknown) {
    return { error: error ?? "Unknown error" };
  }

  componentDidCatch(error: unknown) {
    if (error instanceof PageChunkError) console.error(error);
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    // Not ours: on to the next error screen up.
    if (!(error instanceof PageChunkError)) throw error;
    return (
      <div role="alert" className="cut-panel flex flex-col items-start gap-3 p-6" data-page-error="">
        <p className="flex items-center gap-2 font-medium text-destructive">
          <TriangleAlertIcon aria-hidden className="size-4" />
          {`The ${error.page} couldn't be loaded.`}
        </p>
        <p className="text-sm text-muted-foreground">{error.cause instanceof Error ? error.cause.message : String(error.cause)}</p>
        <div className="flex gap-2">
          <Button onClick={this.props.onRetry}>Try again</Button>
          <Button variant="outline" onClick={() => window.location.reload()}>
            Reload
          </Button>
        </div>
      </div>
    );
  }
}

export function lazyPage<P extends object>(page: string, load: () => Promise<ComponentType<P>>): (props: P) => ReactNode {
  // A failed fetch stays failed inside React's lazy component: trying again
  // takes a new one.
  const fetchPage = () =>
    lazy(async () => {
      try {
        return { default: await load() };
      } catch (cause) {
        throw new PageChunkError(page, cause);
      }
    });
  let Page = fetchPage();
  return function LazyPage(props: P) {
    const [attempt, setAttempt] = useState(0);
    const retry = () => {
      Page = fetchPage();
      setAttempt(attempt + 1);
    };
    return (
      <PageChunkBoundary key={attempt} onRetry={retry}>
        <Suspense fallback={<LoadingIndicator label={`Loading the ${page}…`} />}>
          <Page {...props} />
        </Suspense>
      </PageChunkBoundary>
    );
  };
}
