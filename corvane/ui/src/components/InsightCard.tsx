import type { ReactNode } from "react";

// (Shared display pieces: being built.)
export type InsightTone = "positive" | "negative" | "neutral" | "info";

export interface InsightCardProps {
  label: string;
  icon?: ReactNode;
  tone?: InsightTone;
  subtitle?: ReactNode;
  onOpen?: () => void;
  footer?: ReactNode;
  children?: ReactNode;
}

export function InsightCard({ label, children, footer }: InsightCardProps) {
  return (
    <section>
      <h3>{label}</h3>
      {children}
      {footer}
    </section>
  );
}

export function InsightCardPlaceholder() {
  return <section aria-busy="true" />;
}

export function InsightMessageCard({ label, message }: { label: string; icon?: ReactNode; tone?: InsightTone; message: ReactNode }) {
  return <InsightCard label={label}>{message}</InsightCard>;
}

export function CardFooterLink({ onClick, children }: { onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" onClick={onClick}>
      {children}
    </button>
  );
}
