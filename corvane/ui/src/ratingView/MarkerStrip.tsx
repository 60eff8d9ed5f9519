import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { HatchPattern } from "../components/colours";
import { ChartTooltipRows, FloatingTooltip } from "./ChartTooltip";
import { hoverValue, markerShape, nearestMarker, STRIP_HEIGHT, stripX, type Domain, type Point } from "./geometry";

export interface StripMarker {
  key: string;
  value: number;
  colour: string;
  label: string;
  hatched: boolean;
}

export interface MarkerStripProps {
  markers: readonly StripMarker[];
  domain: Domain;
  band: Domain;
  center: number;
  centerLabel: string;
  showBaseline: boolean;
  valueText: (value: number) => string | number;
  // A fixed width in pixels instead of the cell's measured one.
  width?: number;
}

// The width of an element, followed as it resizes.
function useObservedWidth(fixed: number | undefined) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(fixed ?? 0);
  useLayoutEffect(() => {
    if (fixed !== undefined) return;
    const element = ref.current;
    if (!element) return;
    setWidth(element.getBoundingClientRect().width);
    if (typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry) setWidth(entry.contentRect.width);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [fixed]);
  return { ref, width: fixed ?? width };
}

// The ratings of one row as markers on a strip around the average.
export function MarkerStrip({ markers, domain, band, center, centerLabel, showBaseline, valueText, width: fixedWidth }: MarkerStripProps) {
  const { ref, width } = useObservedWidth(fixedWidth);
  const hatchId = `strip-hatch-${useId().replace(/:/g, "")}`;
  const [hover, setHover] = useState<{ index: number; pointer: Point } | null>(null);
  const hovering = hover !== null;

  const endHover = useCallback(() => setHover(null), []);

  const onPointerMove = (event: React.PointerEvent<HTMLDivElement> | React.MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const value = hoverValue(event.clientX, rect.left, rect.width, domain);
    const index = nearestMarker(markers.map((m) => m.value), value);
    setHover(index < 0 ? null : { index, pointer: { x: event.clientX, y: event.clientY } });
  };

  // While a marker is hovered, anything that takes the pointer elsewhere ends it.
  useEffect(() => {
    if (!hovering) return;
    const element = ref.current;
    const onDocumentMove = (event: MouseEvent) => {
      const rect = element?.getBoundingClientRect();
      if (!rect) return endHover();
      const inside = event.clientX >= rect.left && event.clientX <= rect.right && event.clientY >= rect.top && event.clientY <= rect.bottom;
      if (!inside) endHover();
    };
    document.addEventListener("mousemove", onDocumentMove);
    document.addEventListener("mouseleave", endHover);
    window.addEventListener("blur", endHover);
    window.addEventListener("scroll", endHover, true);
    return () => {
      document.removeEventListener("mousemove", onDocumentMove);
      document.removeEventListener("mouseleave", endHover);
      window.removeEventListener("blur", endHover);
      window.removeEventListener("scroll", endHover, true);
    };
  }, [hovering, endHover, ref]);

  // Hatched markers are drawn last, on top.
  const order = markers.map((m, i) => ({ m, i })).sort((a, b) => Number(a.m.hatched) - Number(b.m.hatched));
  const bandLeft = stripX(band[0], domain, width);
  const bandRight = stripX(band[1], domain, width);
  const centerX = stripX(center, domain, width);

  return (
    <div ref={ref} className="relative w-full bg-muted/40" style={{ height: STRIP_HEIGHT }} data-strip onPointerMove={onPointerMove} onPointerLeave={endHover}>
      {width > 0 && (
        <svg width={width} height={STRIP_HEIGHT} className="block" aria-hidden>
          <defs>
            <HatchPattern id={hatchId} />
          </defs>
          {showBaseline && (
            <g data-baseline>
              <rect x={bandLeft} y={0} width={Math.max(bandRight - bandLeft, 0)} height={STRIP_HEIGHT} className="fill-muted-foreground/15" />
              <rect x={centerX - 1} y={0} width={2} height={STRIP_HEIGHT} className="fill-muted-foreground" opacity={0.4} />
            </g>
          )}
          {order.map(({ m, i }) => {
            const shape = markerShape(m.value, domain, width);
            const faded = hover !== null && hover.index !== i;
            const opacity = faded ? 0.2 : 1;
            if (shape.kind === "triangle") {
              return (
                <g key={m.key} data-marker={m.key} data-shape={`triangle-${shape.side}`} opacity={opacity}>
                  <polygon points={shape.points} fill={m.colour} />
                  {m.hatched && <polygon points={shape.points} fill={`url(#${hatchId})`} />}
                </g>
              );
            }
            return (
              <g key={m.key} data-marker={m.key} data-shape="bar" opacity={opacity}>
                <rect x={shape.x} y={0} width={shape.width} height={shape.height} fill={m.colour} />
                {m.hatched && <rect x={shape.x} y={0} width={shape.width} height={shape.height} fill={`url(#${hatchId})`} />}
              </g>
            );
          })}
        </svg>
      )}
      {hover !== null && (
        <FloatingTooltip pointer={hover.pointer}>
          <ChartTooltipRows
            rows={[
              ...markers.map((m, i) => ({ key: m.key, colour: m.colour, label: m.label, value: String(valueText(m.value)), emphasised: i === hover.index })),
              ...(showBaseline
                ? [{ key: "__center", colour: "var(--muted-foreground)", label: centerLabel, value: `${valueText(center)} (${valueText(band[0])}-${valueText(band[1])})`, reference: true }]
                : []),
            ]}
          />
        </FloatingTooltip>
      )}
    </div>
  );
}
