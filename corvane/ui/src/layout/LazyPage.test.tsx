// @vitest-environment happy-dom
import { Component, type ReactNode } from "react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyPage } from "./LazyPage";

class Outer extends Component<{ children: ReactNode }, { error: unknown }> {
  state: { error: unknown } = { error: null };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <p>outer: {String((this.state.error as Error).message)}</p> : this.props.children;
  }
}

// A page chunk whose fetch the test settles by hand.
function chunk() {
  const fetches: Array<{ resolve: (page: (props: { name: string }) => ReactNode) => void; reject: (error: unknown) => void }> = [];
  const load = () => new Promise<(props: { name: string }) => ReactNode>((resolve, reject) => fetches.push({ resolve, reject }));
  return { fetches, load };
}

afterEach(() => vi.restoreAllMocks());

describe("a page in a chunk of its own", () => {
  it("says it is loading, then shows the page with its props", async () => {
    const { fetches, load } = chunk();
    const Page = lazyPage("rating page", load);
    render(<Page name="Ann" />);
    expect(screen.getByRole("status").textContent).toContain("Loading the rating page");
    await act(async () => fetches[0]!.resolve(({ name }) => <p>hello {name}</p>));
    expect(screen.getByText("hello Ann")).toBeTruthy();
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows a fetch that failed in the page area, and tries again on request", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { fetches, load } = chunk();
    const Page = lazyPage("replay page", load);
    render(<Page name="Bo" />);
    await act(async () => fetches[0]!.reject(new TypeError("Failed to fetch dynamically imported module")));
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("The replay page couldn't be loaded.");
    expect(alert.textContent).toContain("Failed to fetch dynamically imported module");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(fetches).toHaveLength(2);
    expect(screen.getByRole("status")).toBeTruthy();
    await act(async () => fetches[1]!.resolve(({ name }) => <p>hello {name}</p>));
    expect(screen.getByText("hello Bo")).toBeTruthy();
  });

  it("leaves an error of the page itself to the error screens above", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { fetches, load } = chunk();
    const Page = lazyPage("glossary", load);
    render(
      <Outer>
        <Page name="Cy" />
      </Outer>,
    );
    await act(async () =>
      fetches[0]!.resolve(() => {
        throw new Error("page broke");
      }),
    );
    expect(screen.getByText("outer: page broke")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
