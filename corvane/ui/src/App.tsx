import { RouterProvider } from "@tanstack/react-router";
import { ErrorScreen } from "./layout/ErrorScreen";
import { router } from "./router";

export default function App() {
  return (
    <ErrorScreen>
      <RouterProvider router={router} />
    </ErrorScreen>
  );
}
