import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "../components/ui/button";
import { reportError } from "../lib/errorReport";

interface ErrorScreenState {
  error: unknown;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// The top-level error boundary: a full-window page in place of the
// application when a component below throws.
export class ErrorScreen extends Component<{ children: ReactNode }, ErrorScreenState> {
  state: ErrorScreenState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorScreenState {
    return { error: error ?? "Unknown error" };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(error, info.componentStack);
    reportError(error, info.componentStack ?? undefined);
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const stack = error instanceof Error ? error.stack : undefined;
    return (
      <div className="flex min-h-svh items-center justify-center p-6">
        <div className="w-full max-w-2xl space-y-4">
          <h1 className="text-2xl font-bold text-destructive">Tactical Whiff!</h1>
          <p>{messageOf(error)}</p>
          {stack ? <pre className="max-h-64 overflow-auto bg-muted p-3 font-mono text-[11px] whitespace-pre-wrap">{stack}</pre> : null}
          <div className="flex gap-2">
            <Button onClick={() => this.setState({ error: null })}>Try again</Button>
            <Button variant="outline" onClick={() => window.location.reload()}>
              Reload
            </Button>
            <Button variant="outline" onClick={() => void navigator.clipboard?.writeText(stack ?? messageOf(error))}>
              Copy details
            </Button>
          </div>
        </div>
      </div>
    );
  }
}
