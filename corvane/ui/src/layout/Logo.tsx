// The product mark: two slanted shapes, one amber, one sky blue.
export function Logo({ className }: { className?: string }) {
  return (
    <svg viewBox="0 0 425 282" className={className} aria-hidden>
      <path d="M0 282 L150 0 H255 L105 282 Z" className="fill-amber-500" />
      <path d="M170 282 L320 0 H425 L275 282 Z" className="fill-sky-500" />
    </svg>
  );
}
