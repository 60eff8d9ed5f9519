import blurDark from "./assets/blur-dark.png";

// The background behind the whole window: the blurred picture (inverted and
// hue-shifted in the light theme) under a faint dot grid.
function BackgroundImage() {
  return (
    <div aria-hidden className="pointer-events-none fixed inset-0 overflow-hidden">
      <img
        src={blurDark}
        alt=""
        className="h-full w-full object-cover opacity-70 [filter:hue-rotate(160deg)_invert(1)] dark:opacity-80 dark:[filter:none]"
      />
      <div className="absolute inset-0 bg-[radial-gradient(var(--color-zinc-500)_1px,transparent_1px)] bg-size-[16px_16px] opacity-20 dark:opacity-[.11]" />
    </div>
  );
}

export default function App() {
  return (
    <>
      <BackgroundImage />
      <main className="relative flex min-h-screen items-center justify-center p-6">
        <section className="cut-panel w-full max-w-md p-8">
          <h1 className="text-3xl font-semibold tracking-tight">Corvane</h1>
          <p className="mt-2 text-muted-foreground">Find out why you're hardstuck.</p>
        </section>
      </main>
    </>
  );
}
