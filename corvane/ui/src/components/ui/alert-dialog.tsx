import type { ComponentProps } from "react";
import * as AlertPrimitive from "@radix-ui/react-alert-dialog";
import { cn } from "../../lib/utils";
import { buttonClasses } from "./button";
import { dialogPanelClasses, overlayClasses } from "./dialog";

export const AlertDialog = AlertPrimitive.Root;
export const AlertDialogTrigger = AlertPrimitive.Trigger;

export function AlertDialogContent({ className, ...props }: ComponentProps<typeof AlertPrimitive.Content>) {
  return (
    <AlertPrimitive.Portal>
      <AlertPrimitive.Overlay className={overlayClasses} />
      <AlertPrimitive.Content className={cn(dialogPanelClasses, className)} {...props} />
    </AlertPrimitive.Portal>
  );
}

export { DialogHeader as AlertDialogHeader, DialogFooter as AlertDialogFooter } from "./dialog";

export function AlertDialogTitle({ className, ...props }: ComponentProps<typeof AlertPrimitive.Title>) {
  return <AlertPrimitive.Title className={cn("text-lg font-semibold", className)} {...props} />;
}

export function AlertDialogDescription({ className, ...props }: ComponentProps<typeof AlertPrimitive.Description>) {
  return <AlertPrimitive.Description className={cn("text-sm text-muted-foreground", className)} {...props} />;
}

export function AlertDialogCancel({ className, ...props }: ComponentProps<typeof AlertPrimitive.Cancel>) {
  return <AlertPrimitive.Cancel className={buttonClasses("outline", "default", className)} {...props} />;
}

// The confirming button. It does not close the dialog by itself: callers that
// run work first keep the dialog open and close it when the work succeeds.
export function AlertDialogAction({ className, ...props }: ComponentProps<"button">) {
  return <button type="button" className={buttonClasses("destructive", "default", className)} {...props} />;
}
