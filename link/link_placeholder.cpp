// Controller link: filled in by the link work.
