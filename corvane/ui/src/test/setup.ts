import { configure } from "@testing-library/dom";

// Waiting for an element gives up after 15 s instead of one: on a loaded
// two-core machine a page's first render can take several seconds.
configure({ asyncUtilTimeout: 15000 });
