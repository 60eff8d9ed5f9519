import { Bolt, Bug, Crosshair, Shield, Star, Sword, Timer, type LucideIcon } from "lucide-react";

// The icons the rating categories name.
const CategoryIcons: Record<string, LucideIcon> = { crosshair: Crosshair, bug: Bug, bolt: Bolt, timer: Timer, shield: Shield, sword: Sword, star: Star };

export function categoryIcon(name: string): LucideIcon | null {
  return CategoryIcons[name] ?? null;
}

export function CategoryIcon({ name, className }: { name: string; className?: string }) {
  const Icon = categoryIcon(name);
  return Icon ? <Icon aria-hidden className={className ?? "size-4"} /> : null;
}
